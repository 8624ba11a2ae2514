// Process entry of the quillon executable.
int main(int, char**) { return 0; }
