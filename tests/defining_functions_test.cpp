#include "defining_functions.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace {

// check1 as first written: every candidate from 2 through a / 2. Slow, and
// obviously what the program promises.
bool literal_check1(int a) {
    bool passes = true;
    for (int i = 2; i <= a / 2; ++i) {
        if (a % i == 0) {
            passes = false;
            break;
        }
    }
    if (a == 1) passes = false;
    return passes;
}

// Verdicts that pass and fail alternate here, so a verdict kept from the
// call before would show too.
TEST(Check1, AgreesWithTheLiteralLoopAroundZero) {
    for (int a = -3000; a <= 30000; ++a) ASSERT_EQ(check1(a), literal_check1(a)) << a;
}

TEST(Check1, AgreesWithTheLiteralLoopOnSquaresOfPrimesAndTheirNeighbours) {
    // A square of a prime has its only small divisor exactly at the root:
    // the place where a root bound that is one too small goes wrong.
    for (int p : {2, 3, 5, 7, 11, 13, 101, 1009, 10007})
        for (int a : {p * p - 1, p * p, p * p + 1}) EXPECT_EQ(check1(a), literal_check1(a)) << a;
}

TEST(Check1, LargeValues) {
    struct Case {
        int a;
        bool passes;
    };
    // clang-format off
    const Case cases[] = {
        {INT_MIN, true},     {-1, true},
        {2147483647, true},  // prime
        {2147483646, false}, {2147483629, true},  // the prime below it
        {2147395600, false},                      // 46340^2
        {2147117569, false},                      // 46337^2, the largest square of a prime
        {2146654199, false},                      // 46327 * 46337, two large primes
        {2147483643, false},                      // 3 * 715827881
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(check1(c.a), c.passes) << c.a;
}

TEST(Check2, Table) {
    struct Case {
        int a, decimal, binary;
    };
    // clang-format off
    const Case cases[] = {
        {INT_MIN, -47, -1}, {-123, -6, -6}, {-15, -6, -4}, {-5, -5, -2},   {0, 0, 0},
        {1, 1, 1},          {2, 2, 1},      {3, 3, 2},     {4, 4, 1},      {9, 9, 2},
        {11, 2, 3},         {13, 4, 3},     {1000000, 1, 7}, {1048576, 31, 1},
        {1999999999, 82, 22}, {2147483647, 46, 31},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(check2(c.a, 10), c.decimal) << c.a;
        EXPECT_EQ(check2(c.a, 2), c.binary) << c.a;
    }
}

}  // namespace
