// A shared library that is no COM server: it exports none of the Dll* entries.
extern "C" __attribute__((visibility("default"))) int drav_test_not_a_server() { return 0; }
