#include "defining_functions.hpp"

bool chck = true;

bool check1(int a) {
    chck = true;
    // Up to the square root, not a / 2: the same verdicts, at 46,000
    // remainders for a prime near 2^31 instead of a billion. `i <= a / i` is
    // `i * i <= a` without the overflow.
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
