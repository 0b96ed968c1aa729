// A shared library that is no VST 3 module of this host: it exports no
// module entry function, as a bundle built for another host would not.
extern "C" int QivFakePlainLibraryValue() { return 7; }
