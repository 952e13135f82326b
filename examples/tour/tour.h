// The tour's chapters, one per facility.
#ifndef TOUR_H
#define TOUR_H

void tourStrings();
void tourDict();
void tourContainers();
void tourStrops();
void tourTime();
void tourFiles();
void tourIni();
void tourLang();

#endif
