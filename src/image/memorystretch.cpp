// SPDX-License-Identifier: GPL-3.0-or-later
#include "memorystretch.h"

#include <algorithm>

MemoryStretches pagesToWrite(const QByteArray &image, int pageSize)
{
    MemoryStretches stretches;
    if (pageSize < 1)
        return stretches;
    for (int page = 0; page < image.size(); page += pageSize) {
        const int inImage = qMin(pageSize, image.size() - page);
        bool blank = true;
        for (int i = page; i < page + inImage && blank; ++i)
            blank = image.at(i) == char(0xFF);
        if (blank)
            continue;
        if (!stretches.isEmpty() && stretches.last().end() == page)
            stretches.last().length += pageSize;
        else
            stretches.append({page, pageSize});
    }
    return stretches;
}

int stretchBytes(const MemoryStretches &stretches)
{
    int bytes = 0;
    for (const MemoryStretch &s : stretches)
        bytes += s.length;
    return bytes;
}

MemoryStretches joinedStretches(MemoryStretches stretches)
{
    std::sort(stretches.begin(), stretches.end(),
              [](const MemoryStretch &a, const MemoryStretch &b) { return a.start < b.start; });
    MemoryStretches joined;
    for (const MemoryStretch &s : qAsConst(stretches)) {
        if (s.length <= 0)
            continue;
        if (!joined.isEmpty() && s.start <= joined.last().end())
            joined.last().length = qMax(joined.last().end(), s.end()) - joined.last().start;
        else
            joined.append(s);
    }
    return joined;
}

MemoryStretches clippedStretches(const MemoryStretches &stretches, int size)
{
    MemoryStretches inside;
    inside.reserve(stretches.size());
    for (const MemoryStretch &s : stretches) {
        const int first = qMax(s.start, 0);
        // Without s.end(): a length of INT_MAX stands for "to the end".
        const int end = s.length > size - first ? size : first + s.length;
        if (first < end)
            inside.append({first, end - first});
    }
    return joinedStretches(inside);
}

MemoryStretches pagesTouched(const MemoryStretches &stretches, int pageSize)
{
    MemoryStretches pages;
    if (pageSize < 1)
        return pages;
    for (const MemoryStretch &s : stretches) {
        if (s.length <= 0)
            continue;
        const int first = s.start / pageSize * pageSize;
        const int end = (s.end() + pageSize - 1) / pageSize * pageSize;
        pages.append({first, end - first});
    }
    return joinedStretches(pages);
}
