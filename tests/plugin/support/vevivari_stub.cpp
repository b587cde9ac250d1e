// A library that stands in for the optional VeviVari.dll in plug-in tests: it only has to load.
extern "C" int veviVariStub() { return 1; }
