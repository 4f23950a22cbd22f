#pragma once

#include <QByteArray>
#include <QString>

// Text that the manager sends is UTF-8 in some places and ISO 8859-1 in others, even
// within one document (queue names are UTF-8, the rest Latin-1). Valid UTF-8 sequences
// are read as UTF-8, every other byte as Latin-1.
QString decodeMixedText(const QByteArray &bytes);
