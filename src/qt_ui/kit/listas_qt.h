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

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QComboBox;

// The entries of a long pick list: a text and the id it stands for (nothing for the empty entry). Much
// lighter than one item object per entry when a list holds every client or every pet: a listing's rows
// become entries without a text made for each, only for the entries shown or looked at.
class ListaDeEntradas : public QAbstractListModel {
    Q_OBJECT
public:
    // The text and the id of the listing's row `i` (the whole listing is given: a text may depend on
    // the rows beside it).
    using Texto = std::function<QString(const Filas&, qsizetype)>;
    using Id = std::function<QVariant(const Filas&, qsizetype)>;
    using QAbstractListModel::QAbstractListModel;
    // One entry after those already added (after the listing's rows once they are placed).
    void agregar(const QString& texto, const QVariant& id);
    // The rows of `filas` as entries after those added so far, read as `texto` and `id` say (by default
    // the row's "id" column). Once only.
    void poner_filas(Filas filas, Texto texto, Id id = id_de_la_fila);
    static QVariant id_de_la_fila(const Filas& filas, qsizetype i);
    int rowCount(const QModelIndex& padre = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    QString texto(int fila) const;
    QVariant id(int fila) const;
    // The entry's text with case and accents folded, worked out for every entry on first use.
    const QString& clave(int fila) const;

private:
    // Where entry `fila` lies: in the listing (its row) or among the added ones (their index).
    std::pair<bool, qsizetype> lugar(int fila) const;
    QStringList textos_;
    QVariantList ids_;
    qsizetype inicio_ = -1;  // how many added entries come before the listing's rows; -1: no listing
    Filas filas_;
    Texto texto_;
    Id id_;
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

// The clients of `filas` (as Database::clientes_para_elegir lists them) with their entry texts, namesakes
// told apart by their phone; a text is worked out when it is asked for.
class ClientesDeLista {
public:
    explicit ClientesDeLista(Filas filas) : filas_(std::move(filas)) {}
    const Filas& filas() const { return filas_; }
    QString etiqueta(qsizetype i) const;
    // The row whose entry text is `texto`, if it names one client only.
    std::optional<int> de_etiqueta(const QString& texto) const;

private:
    Filas filas_;
    mutable std::optional<QHash<QString, int>> por_etiqueta_;  // -1 for a text that names two
};

// Fills an editable box with `primera` (an entry standing for no client) and then every client of
// `clientes` (which the list holds on to); each client's entry carries its row's index in the listing.
// Suggestions drop down as the user types, without rewriting the text.
void llenar_con_clientes(QComboBox* caja, std::shared_ptr<const ClientesDeLista> clientes, const QString& primera);

// Gives a box over a ListaDeEntradas (set as its model just before) a text field that suggests the first
// entries holding what the user types, case and accents folded; picking one chooses its entry. With
// `solo_de_la_lista`, the choice is only ever an entry: text typed and left unpicked goes back to the
// chosen entry's text.
void filtrar_al_teclear(QComboBox* caja, bool solo_de_la_lista);

}  // namespace listas_qt
