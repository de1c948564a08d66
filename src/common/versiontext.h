// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "kiplo.h"
#include "messages.h"

#include <QString>

// What both programs say of themselves: name, version, copyright and
// licence, as --version prints it (the GNU form, which help2man reads for
// the manual pages) and as the about box shows it.
class VersionText
{
public:
    static QString licenceUrl() { return QStringLiteral("https://gnu.org/licenses/gpl.html"); }

    static QString plain()
    {
        return QStringLiteral("KIPLO %1\n%2\n%3 <%4>.\n%5\n")
            .arg(QLatin1String(kiploVersion()), Messages::tr("tr_copyright"), Messages::tr("tr_licence"),
                 licenceUrl(), Messages::tr("tr_freesoftware"));
    }

    // The lines after the name and version, as rich text with the licence linked.
    static QString html()
    {
        const auto line = [](const char *key) {
            return Messages::tr(key).toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
        };
        return QStringLiteral("%1<br>%2 <a href='%3'>%3</a><br>%4")
            .arg(line("tr_copyright"), line("tr_licence"), licenceUrl(), line("tr_freesoftware"));
    }
};
