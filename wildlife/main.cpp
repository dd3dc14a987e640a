/*
 * Runs the album form and returns the runtime's result.
 */
#include <formruntime/application.h>

#include "form1.h"

int main() { return fr::run<Form1>("wildlife"); }
