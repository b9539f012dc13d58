#include "app/startup.hpp"

int main(int argc, char** argv) { return kestrova::run(argc, argv); }
