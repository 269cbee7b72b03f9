// A small library that the tests find by its Windows name beside libzkfaLib.so.
extern "C" __attribute__((visibility("default"))) int zk_test_answer()
{
    return 42;
}
