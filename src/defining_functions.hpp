#pragma once

// A value is a super-B prime when check1 passes it and both of its digit
// sums (check2 in bases 10 and 2), under the names the program's users know.

// check1 sets its flag before each test and clears it when the test fails.
extern bool chck;

// Returns true for every prime, and for 0 and below (no candidate divisor);
// false for 1 and every composite.
bool check1(int a);

// Returns the sum of the digits of `a` in base `b` (b >= 2), negated for a
// negative `a`.
int check2(int a, int b);
