// The 32-bit probe: a program that does nothing, built beside KAL_SIM in a KAL_M32 folder.
// scripts/run-m32.sh runs it to learn whether this machine starts 32-bit programs natively,
// or only through the user-mode emulator.
int main() { return 0; }
