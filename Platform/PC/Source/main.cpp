// Entry point of the game executable.
int main(int, char**) {
  return 0;
}
