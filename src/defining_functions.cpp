#include "defining_functions.hpp"

#include <cassert>

bool chck = true;

bool check1(int a) {
    chck = true;
    // The loop stops at the square root, not at a / 2: the verdicts are the
    // same, at 46,000 remainders for a prime near 2^31 instead of a billion.
    // `i <= a / i` is `i * i <= a` without the overflow.
    for (int i = 2; i <= a / i; ++i) {
        if (a % i == 0) {
            chck = false;
            break;
        }
    }
    if (a == 1) chck = false;
    return chck;
}

int check2(int a, int b) {
    assert(b >= 2);
    int c = a;
    int d = 0;
    while (c != 0) {
        d += c % b;
        c /= b;
    }
    return d;
}
