// corvane_image.dll: the game image the wine host loads for the plug-in to find through the system's own
// loader list. Its size is the supported build's (the space below); the host writes the build's stamp into
// its header and the signature rows, globals and fakes into that space (tools/simhost/game_image.h).
extern "C" __declspec(dllexport) char corvaneImageSpace[0xC000000];
char corvaneImageSpace[0xC000000];
