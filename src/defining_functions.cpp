#include "defining_functions.hpp"

bool chck = true;

bool check1(int a) {
    chck = true;
    // A composite a has a divisor no greater than its square root, and for
    // a >= 4 that root is at most a / 2, so stopping there keeps every verdict
    // while a prime near 2^31 costs 46,000 remainders instead of a billion.
    // `i <= a / i` is `i * i <= a` without the overflow; for a <= 3 it admits
    // no candidate, just as a / 2 < 2 does.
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
    int c = a;
    int d = 0;
    while (c != 0) {
        d += c % b;
        c /= b;
    }
    return d;
}
