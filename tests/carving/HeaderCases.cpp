/*
 * Runs each table row through a fresh analyser and compares match, type id and size; a row of type
 * -1 stops after the match check.
 */
#include "tests/carving/HeaderCases.h"

#include <gtest/gtest.h>

#include "tests/carving/CarveSample.h"

namespace qvtest {

void ExpectHeaderCases(std::span<const HeaderCase> cases) {
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto analyser = c.make();
        const CarveResult result = CarveSample(*analyser, c.sample);
        EXPECT_EQ(result.matched, c.type != -1);
        if (c.type == -1) continue;
        EXPECT_EQ(result.typeId, c.type);
        EXPECT_EQ(result.size, c.size);
    }
}

}  // namespace qvtest
