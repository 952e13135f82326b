// The tour's chapters, one per facility.
#ifndef ZOUT_TOUR_H
#define ZOUT_TOUR_H

void tourStrings();
void tourDict();
void tourContainers();
void tourStrops();
void tourTime();
void tourFiles();
void tourIni();
void tourLang();

#endif
