// The program in its first, literal form: check1 tries every candidate up
// to a / 2, and every line is ended with std::endl. The reference that the
// real program's speed is measured against; not part of the program.
#include <iostream>

int a[2];
bool chck = true;

bool check1(int a) {
    chck = true;
    for (int i = 2; i <= a / 2; i++) {
        if (a % i == 0) {
            chck = false;
            break;
        }
    }
    if (a == 1) chck = false;
    return chck;
}

int check2(int a, int b) {
    int c = a, d = 0;
    while (c != 0) {
        d += c % b;
        c /= b;
    }
    return d;
}

int main() {
    std::cout << "Podaj 1. liczbe przedzialu: " << std::endl;
    std::cin >> a[0];
    std::cout << "Podaj 2. liczbe przedzialu: " << std::endl;
    std::cin >> a[1];
    for (int x = a[0]; x <= a[1]; x++) {
        std::cout << "Liczba " << x;
        if (check1(x) && check1(check2(x, 10)) && check1(check2(x, 2)))
            std::cout << " jest liczba  superBpierwsza" << std::endl;
        else std::cout << " nie jest liczba superBpierwsza" << std::endl;
        if (x == a[1]) break;  // x++ past the largest int would overflow
    }
    return 0;
}
