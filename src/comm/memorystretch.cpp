#include "memorystretch.h"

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
