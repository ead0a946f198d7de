#pragma once
// Long pick lists (every client, every pet): one light model filled in one pass, and the client box that
// the checkout and the booking dialog share.
#include "store/fila.h"

#include <QAbstractListModel>
#include <QHash>
#include <QAbstractProxyModel>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QComboBox;

// The entries of a long pick list: a text and the id it stands for (nothing for the empty entry). Much
// lighter than one item object per entry when a list holds every client or every pet.
class ListaDeEntradas : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void agregar(const QString& texto, const QVariant& id);
    int rowCount(const QModelIndex& padre = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    const QString& texto(int fila) const { return textos_[fila]; }
    const QVariant& id(int fila) const { return ids_[fila]; }
    // The entry's text with case and accents folded, worked out for every entry on first use.
    const QString& clave(int fila) const;

private:
    QStringList textos_;
    QVariantList ids_;
    mutable QStringList claves_;
};

// The first entries of a ListaDeEntradas (in its order, at most MAXIMO) whose folded text holds the
// folded pattern: a list the user reads and picks from, however many entries match.
class FiltroDeEntradas : public QAbstractProxyModel {
    Q_OBJECT
public:
    static constexpr int MAXIMO = 50;
    explicit FiltroDeEntradas(ListaDeEntradas* lista);
    void poner_patron(const QString& texto);

    QModelIndex index(int fila, int columna, const QModelIndex& padre = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& padre = QModelIndex()) const override;
    int columnCount(const QModelIndex& padre = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& indice) const override;
    QModelIndex mapFromSource(const QModelIndex& indice) const override;

private:
    ListaDeEntradas* lista_;
    QString patron_;
    QList<int> filas_;  // the source rows shown
};

class QLineEdit;

// A pick box's text field: its whole text selected each time it gets the focus; with `solo_de_la_lista`,
// text left unpicked when editing ends gives way to the chosen entry's.
class CampoDeLista : public QObject {
    Q_OBJECT
public:
    CampoDeLista(QComboBox* caja, bool solo_de_la_lista);
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    const QObject* caja_;  // compared only
};

namespace listas_qt {

// Fills an editable box with `primera` (an entry standing for no client) and then every client of `filas`
// (as Database::clientes_para_elegir lists them), namesakes told apart by their phone; each client's entry
// carries its row's index in `filas`. Suggestions drop down as the user types, without rewriting the text.
// Returns each entry text's row index, -1 for a text that names two clients.
QHash<QString, int> llenar_con_clientes(QComboBox* caja, const Filas& filas, const QString& primera);

// Gives a box over a ListaDeEntradas (set as its model just before) a text field that suggests the first
// entries holding what the user types, case and accents folded; picking one chooses its entry. With
// `solo_de_la_lista`, the choice is only ever an entry: text typed and left unpicked goes back to the
// chosen entry's text.
void filtrar_al_teclear(QComboBox* caja, bool solo_de_la_lista);

}  // namespace listas_qt
