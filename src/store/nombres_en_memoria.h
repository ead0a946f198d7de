#pragma once
// Names tested against a search text in memory, with the answer the engine's contiene_plegado gives on
// the same bytes (store/plegado.h): each name is kept as its key, read from the very bytes the engine reads.
#include <QList>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

class NombresEnMemoria {
public:
    // One name as the engine reads it (a NULL is never added: it matches nothing).
    void agregar(qint64 id, std::string_view nombre);
    // The ids whose names contain `texto` (empty: every name), at most `hasta`, in the order added.
    QList<qint64> que_contienen(const QString& texto, qsizetype hasta) const;

private:
    std::string claves_;  // each name's key, followed by a separator
    std::vector<size_t> fines_;  // where each name's separator stands
    std::vector<qint64> ids_;
};
