/*
 * Passes the command line to run() and exits with its status.
 */
#include "telvo_ec/app.h"

int main(int argc, char** argv) { return telvo_ec::run(argc, argv); }
