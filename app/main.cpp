// The test front end: names the log, initialises the catalogue module and runs the test window.

#include "repository/repository.h"

int main() {
  repository::Repository module;
  module.log().setLogFile(u"output.log");
  if (!module.init()) return 0;
  module.catalogue().loadRepositoryList();
  return 0;
}
