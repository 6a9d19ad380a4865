// The test front end of the catalogue module: one window, "Repository Test".

#include "app/startup.h"

int main() {
  return repository::runTestWindow();
}
