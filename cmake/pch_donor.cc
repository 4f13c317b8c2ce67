// The program that precompiled headers are made for: it only carries the
// flags of the programs that reuse them, and is never run.
int main() { return 0; }
