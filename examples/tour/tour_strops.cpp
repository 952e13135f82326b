// Tour: taking a line of text apart and putting numbers into words: fields
// split with rip and StringList, trimming, searching, replacing, hex coding,
// and the library's fixed-point formatting of doubles.
#include "tour.h"

#include "str.h"
#include "strlist.h"

#include <cstdio>

void tourStrops() {
    std::printf("== string operations\n");

    // A record from a settings file: name, then fields separated by ";".
    String line("  cutter-3 : 17;  2.50 ;steel, coated; 0.9999999996  \r\n");
    String rest = line.trim();
    String name = rest.rip(":").trim();
    std::printf("name \"%s\", the rest \"%s\"\n", name.CString(), rest.CString());

    StringList fields;
    fields.Parse(rest, ";");
    std::printf("%d fields:", int(fields.Length()));
    String field;
    StringList cleaned;
    while (fields.Pop(field)) {
        std::printf(" [%s]", field.CString());
        cleaned.Add(field.trim());
    }
    std::printf("\njoined again: \"%s\"\n", cleaned.Gather(" | ").CString());

    String count, price, material, ratio;
    cleaned.Pop(count);
    cleaned.Pop(price);
    cleaned.Pop(material);
    cleaned.Pop(ratio);
    std::printf("count %d (an integer: %s), price %s x 3 = %s, ratio prints as %s\n", count.atoi(),
                count.isInteger() ? "yes" : "no", DoubleToString(price.atof()).CString(),
                String(price.atof() * 3).CString(), String(ratio.atof()).CString());

    // Words of free text, split on white space, sorted in byte order.
    StringList words;
    words.Parse("pear Apple fig apple  banana", "").Sort();
    std::printf("sorted words: %s\n", words.Gather(", ").CString());

    String text("the cat sat on the mat");
    std::printf("\"the\" first at %u, last at %u; \"%s\"\n", text.contains("the"), text.containsLast("the"),
                text.replace("at", "og").upper().CString());
    std::printf("fixed to 10: [%s], right(3): [%s], segment(5, 7): [%s]\n", text.fix(10).CString(),
                text.right(3).CString(), text.segment(5, 7).CString());

    String secret("Key\x01\xFF");
    String coded = secret.hex();
    std::printf("hex of 5 bytes: %s, back: %s\n", coded.CString(), coded.hextostr() == secret ? "equal" : "different");

    const double values[] = {1234567890123.0, -2.5, 0.1234567891, 1e-12, 1e100};
    std::printf("doubles:");
    for (double v : values)
        std::printf(" %s", DoubleToString(v).CString());
    std::printf("\n");
}
