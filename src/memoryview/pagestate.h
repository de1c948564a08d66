// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// What one page of a shown memory holds, in rising order of weight: a cell of
// the page map that stands for several pages takes the heaviest of them.
enum class PageState : quint8 {
    Empty,     // nothing named, or only 0xFF
    Data,      // named bytes other than 0xFF
    Difference // a byte that differed in the last verification
};
