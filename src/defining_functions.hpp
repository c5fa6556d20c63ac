#pragma once

// The functions that define a verdict: a value is a super-B prime when
// check1 passes it and both of its digit sums (check2 in bases 10 and 2).
// They keep the program's original names, check1, check2, chck and the
// global a (dialogue.hpp), which its users know and which its literal form
// (bench/literal.cpp) spells.

// Verdict flag of check1: set before each test, cleared when the test fails.
extern bool chck;

// The primality test. True for every prime, and also for 0, every negative
// value, 2 and 3 (no candidate divisor exists for them); false for 1 and for
// every composite of 4 or more.
bool check1(int a);

// Sum of the digits of `a` in base `b` (b >= 2). Remainders take the sign of
// the dividend, so a negative `a` gives the negated digit sum of its magnitude.
int check2(int a, int b);
