#pragma once
// Names tested against a search text in memory, with the answer the engine's LIKE '%text%' (the text
// escaped, no ICU) gives: ASCII letters fold, every other character compares by its UTF-8 bytes, and a
// value ends at its first NUL. That holds for plain UTF-8 only (utilidades::utf8_tal_cual: the engine
// decodes other bytes its own way), so a set holding any other name is not used.
#include <QList>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NombresEnMemoria {
public:
    // One name as the engine reads it for LIKE (a NULL is never added: it matches nothing).
    void agregar(qint64 id, std::string_view nombre);
    // False once a name the engine could read otherwise was added.
    bool utilizable() const { return utilizable_; }
    // The ids whose names contain `texto` (empty: every name), at most `hasta`, in the order added;
    // nothing when the set or the text cannot be matched here.
    std::optional<QList<qint64>> que_contienen(const QString& texto, qsizetype hasta) const;

private:
    std::string nombres_;  // each name folded, followed by a NUL no name holds
    std::vector<size_t> fines_;  // where each name's NUL stands
    std::vector<qint64> ids_;
    bool utilizable_ = true;
};
