// Tour: building, joining and comparing Strings, and catching a ZoErr.
#include "tour.h"

#include "str.h"
#include "zoerr.h"

#include <cstdio>

void tourStrings() {
    std::printf("== strings\n");
    String greeting("Hello");
    // Each << appends to greeting itself and can be chained, so "Hello" grows to "Hello, world!",
    // 13 characters.
    greeting << ", " << String("world") << "!";
    std::printf("built: \"%s\" (%u characters)\n", greeting.CString(), greeting.len());

    // The numbers are turned into Strings first, so that + joins text.
    String sum = String("total: ") + String(-32768) + " .. " + String(4294967295UL);
    std::printf("numbers: %s\n", sum.CString());

    String* onHeap = new String(greeting);
    std::printf("copy on the small-object heap equal: %s\n", *onHeap == greeting ? "yes" : "no");
    delete onHeap;

    std::printf("\"abc\" < \"abd\": %s, case-blind compare of abc and ABC: %d\n", String("abc") < "abd" ? "yes" : "no",
                String("abc").compare("ABC", 0));

    try {
        ZoThrow("cannot open thing: %s");
    } catch (const ZoErr& e) {
        // The message goes in as an argument, not as the format, so a percent sign in it is
        // printed as it stands.
        std::printf("caught: %s\n", e.msg().CString());
    }
}
