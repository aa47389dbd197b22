#include <cstdio>

int main(int argc, char** argv) {
  std::printf("Quorva Compare\n");
  return 0;
}
