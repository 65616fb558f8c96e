#include "editor/driver.h"

int main() { return editor::run(); }
