// Placeholder: cfgconvert's entry.
#include "converter.h"

int main() { brind::RunConverter(); }
