#!/usr/bin/env python3
"""forge_name: 16 filler bytes that give an asset a chosen ContentName.

FNV-1a over the filler, from the hash state h0 before it: each step is
h = (h ^ b) * P mod 2^64. Writing h ^ b = h + d with d = (h & 0xFF ^ b) -
(h & 0xFF), a small number, the final hash is h0 * P^16 + sum d_i P^(16-i):
a knapsack mod 2^64 in 16 small integers, which lattice reduction (LLL,
exact integers) solves. A solution is usable when every d_i keeps its step's
low byte inside 0..255; otherwise the first filler byte is fixed to another
value and the other 15 are solved again.

Input lines "name h0 target" (hex); output the C++ rows of fillers.inc.
"""
import sys
from fractions import Fraction

P = 0x100000001B3
M = 1 << 64


def lll(basis, delta=Fraction(99, 100)):
    b = [list(r) for r in basis]
    n = len(b)

    def dot(x, y):
        return sum(p * q for p, q in zip(x, y))

    bs, mu, bn = [], [[Fraction(0)] * n for _ in range(n)], []
    for i in range(n):
        v = [Fraction(x) for x in b[i]]
        for j in range(i):
            mu[i][j] = Fraction(dot(b[i], bs[j])) / bn[j]
            v = [p - mu[i][j] * q for p, q in zip(v, bs[j])]
        bs.append(v)
        bn.append(dot(v, v))

    def reduce(k, l):
        q = round(mu[k][l])
        if q:
            b[k] = [p - q * r for p, r in zip(b[k], b[l])]
            mu[k][l] -= q
            for i in range(l):
                mu[k][i] -= q * mu[l][i]

    k = 1
    while k < n:
        reduce(k, k - 1)
        if bn[k] < (delta - mu[k][k - 1] ** 2) * bn[k - 1]:
            m = mu[k][k - 1]
            big = bn[k] + m * m * bn[k - 1]
            mu[k][k - 1] = m * bn[k - 1] / big
            bn[k] = bn[k - 1] * bn[k] / big
            bn[k - 1] = big
            b[k], b[k - 1] = b[k - 1], b[k]
            for j in range(k - 1):
                mu[k][j], mu[k - 1][j] = mu[k - 1][j], mu[k][j]
            for i in range(k + 1, n):
                t = mu[i][k]
                mu[i][k] = mu[i][k - 1] - m * t
                mu[i][k - 1] = t + mu[k][k - 1] * mu[i][k]
            k = max(k - 1, 1)
        else:
            for l in range(k - 2, -1, -1):
                reduce(k, l)
            k += 1
    return b


def solve(h0, target, n):
    """n bytes from state h0 reaching target, or None."""
    c = [pow(P, n - i, M) for i in range(n)]
    t = (target - h0 * pow(P, n, M)) % M
    w = 1 << 24
    rows = []
    for i in range(n):
        r = [0] * (n + 2)
        r[i] = 1
        r[n] = w * c[i]
        rows.append(r)
    rows.append([0] * n + [w * M, 0])
    rows.append([0] * n + [-w * t, 1])
    for v in lll(rows):
        if v[n] != 0 or abs(v[n + 1]) != 1:
            continue
        d = v[:n] if v[n + 1] == 1 else [-x for x in v[:n]]
        h, out = h0, []
        for di in d:
            low = h & 0xFF
            if not 0 <= low + di <= 255:
                return None
            out.append(low ^ (low + di))
            h = ((h ^ out[-1]) * P) % M
        assert h == target
        return out
    return None


def forge_name(h0, target):
    for first in range(256):
        h1 = ((h0 ^ first) * P) % M
        rest = solve(h1, target, 15)
        if rest is not None:
            return [first] + rest
    raise SystemExit("no filler found")


def main():
    print("// Filler bytes of the standard set's named assets, made by forge_name.py.")
    for line in sys.stdin:
        name, h0, target = line.split()
        f = forge_name(int(h0, 16), int(target, 16))
        print('{"%s", {%s}},' % (name, ", ".join("0x%02X" % x for x in f)))


if __name__ == "__main__":
    main()
