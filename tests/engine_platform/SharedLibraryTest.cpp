#include <gtest/gtest.h>

#include <cmath>

#include "engine/platform/SharedLibrary.h"

using namespace skarvel;

TEST(SharedLibrary, FindsTheFunctionsOfALibraryOpenedAtRunTime) {
    SharedLibrary libm("libm.so.6", "libc6");
    ASSERT_TRUE(libm.Open()) << libm.error();
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(libm.Bind(cosine, "cos"));
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(libm.Open());  // again: the same outcome, no second open
}

TEST(SharedLibrary, AMissingLibraryOrFunctionSaysWhichAndWhereItComesFrom) {
    SharedLibrary missing("libskarvel-missing.so.7", "libskarvel-missing7");
    EXPECT_FALSE(missing.Open());
    EXPECT_FALSE(missing.isOpen());
    EXPECT_NE(missing.error().find("libskarvel-missing.so.7"), std::string::npos) << missing.error();
    EXPECT_NE(missing.error().find("libskarvel-missing7"), std::string::npos) << missing.error();
    EXPECT_FALSE(missing.Open());
    void (*f)() = nullptr;
    EXPECT_FALSE(missing.Bind(f, "anything"));  // not open: no lookup, no crash

    SharedLibrary libm("libm.so.6", "libc6");
    ASSERT_TRUE(libm.Open());
    EXPECT_FALSE(libm.Bind(f, "skarvel_no_such_function"));
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(libm.error().find("skarvel_no_such_function"), std::string::npos) << libm.error();
}
