/*
 * Creates the shared FreeType library object on first request and hands out counted references.
 * When the last reference goes, it shuts FreeType down and clears the static pointer.
 */
#include "gui/fonts/FreeTypeLibrary.h"

FreeTypeLibrary* FreeTypeLibrary::instance = nullptr;

FreeTypeLibrary::FreeTypeLibrary()
{
    if (FT_Init_FreeType (&library) != 0)
        library = nullptr;
}

FreeTypeLibrary::~FreeTypeLibrary()
{
    if (library != nullptr)
        FT_Done_FreeType (library);

    if (instance == this)
        instance = nullptr;
}

FreeTypeLibrary::Ptr FreeTypeLibrary::getInstance()
{
    if (instance == nullptr)
        instance = new FreeTypeLibrary();

    return Ptr (instance);
}
