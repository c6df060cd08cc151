// Two small helpers that annotation, dimensions and the text elements share:
// giving a symbol the default colour, and assigning one object from another
// through their clone interface.
#pragma once

#include "platform/com.h"

namespace grivex {

// Gives the symbol a new colour of value 255 through slot 4 of the
// interface given (the colour setter of line and fill symbols, after the
// getter in slot 3). Nothing for a null symbol or when no colour can be
// made.
void SetDefaultSymbolColor(IUnknown* symbol);

// Makes target a copy of source through IClone::Assign when both answer
// IClone; nothing otherwise. The outcome is not reported.
void AssignByClone(IUnknown* source, IUnknown* target);

}  // namespace grivex
