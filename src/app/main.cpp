// Placeholder until the engine layer lands.
int main() { return 0; }
