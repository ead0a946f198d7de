#include "qt_ui/kit/listas_qt.h"

#include "store/database.h"
#include "store/orden.h"

#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QTimer>

void ListaDeEntradas::agregar(const QString& texto, const QVariant& id) {
    textos_.append(texto);
    ids_.append(id);
    claves_.clear();
}

void ListaDeEntradas::poner_filas(Filas filas, Texto texto, Id id) {
    if (inicio_ >= 0) return;
    inicio_ = textos_.size();
    filas_ = std::move(filas);
    texto_ = std::move(texto);
    id_ = std::move(id);
    claves_.clear();
}

QVariant ListaDeEntradas::id_de_la_fila(const Filas& filas, qsizetype i) {
    return QVariant(filas[i].entero(QStringLiteral("id")));
}

std::pair<bool, qsizetype> ListaDeEntradas::lugar(int fila) const {
    if (inicio_ < 0 || fila < inicio_) return {false, fila};
    if (fila < inicio_ + filas_.size()) return {true, fila - inicio_};
    return {false, fila - filas_.size()};
}

int ListaDeEntradas::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(textos_.size() + filas_.size());
}

QString ListaDeEntradas::texto(int fila) const {
    const auto [de_filas, i] = lugar(fila);
    return de_filas ? texto_(filas_, i) : textos_[i];
}

QVariant ListaDeEntradas::id(int fila) const {
    const auto [de_filas, i] = lugar(fila);
    return de_filas ? id_(filas_, i) : ids_[i];
}

QVariant ListaDeEntradas::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= rowCount()) return {};
    if (rol == Qt::DisplayRole || rol == Qt::EditRole) return texto(indice.row());
    if (rol == Qt::UserRole) return id(indice.row());
    return {};
}

const QString& ListaDeEntradas::clave(int fila) const {
    if (claves_.size() != rowCount()) {
        claves_.clear();
        claves_.reserve(rowCount());
        for (int i = 0, n = rowCount(); i < n; ++i) claves_.append(database::_clave_comparacion(texto(i)));
    }
    return claves_[fila];
}

FiltroDeEntradas::FiltroDeEntradas(ListaDeEntradas* lista) : QAbstractProxyModel(lista), lista_(lista) {
    setSourceModel(lista);
    poner_patron(QString());
}

void FiltroDeEntradas::poner_patron(const QString& texto) {
    const QString patron = database::_clave_comparacion(texto.trimmed());
    if (patron == patron_ && !filas_.isEmpty()) return;
    beginResetModel();
    patron_ = patron;
    filas_.clear();
    for (int i = 0, n = lista_->rowCount(); i < n && filas_.size() < MAXIMO; ++i)
        if (patron_.isEmpty() || lista_->clave(i).contains(patron_)) filas_.append(i);
    endResetModel();
}

QModelIndex FiltroDeEntradas::index(int fila, int columna, const QModelIndex& padre) const {
    if (padre.isValid() || columna != 0 || fila < 0 || fila >= filas_.size()) return {};
    return createIndex(fila, 0);
}

int FiltroDeEntradas::rowCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : static_cast<int>(filas_.size()); }

int FiltroDeEntradas::columnCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : 1; }

QModelIndex FiltroDeEntradas::mapToSource(const QModelIndex& indice) const {
    if (!indice.isValid() || indice.row() >= filas_.size()) return {};
    return lista_->index(filas_[indice.row()], 0);
}

QModelIndex FiltroDeEntradas::mapFromSource(const QModelIndex& indice) const {
    const int fila = indice.isValid() ? static_cast<int>(filas_.indexOf(indice.row())) : -1;
    return fila < 0 ? QModelIndex() : createIndex(fila, 0);
}

CampoDeLista::CampoDeLista(QComboBox* caja, bool solo_de_la_lista)
    : QObject(caja->lineEdit()), caja_(caja) {  // a child of the field: it goes with the field
    if (solo_de_la_lista)
        QObject::connect(caja->lineEdit(), &QLineEdit::editingFinished, this, [caja] {
            const int actual = caja->currentIndex();
            const QString elegido = actual >= 0 ? caja->itemText(actual) : QString();
            if (caja->lineEdit()->text() != elegido) caja->lineEdit()->setText(elegido);
        });
    // The box takes the focus and hands its focus events to its field directly: watch both.
    caja->installEventFilter(this);
    caja->lineEdit()->installEventFilter(this);
}

bool CampoDeLista::eventFilter(QObject* objeto, QEvent* evento) {
    // Only the focus coming in: a box being destroyed still sends its focus going out through here.
    if (evento->type() != QEvent::FocusIn || (objeto != caja_ && objeto != parent())) return false;
    auto* linea = static_cast<QLineEdit*>(parent());
    // After the focus change: a mouse press that gave the focus would otherwise undo the selection.
    QTimer::singleShot(0, linea, [linea] { linea->selectAll(); });
    return false;
}

namespace listas_qt {

void filtrar_al_teclear(QComboBox* caja, bool solo_de_la_lista) {
    auto* lista = qobject_cast<ListaDeEntradas*>(caja->model());
    if (!lista) return;
    // One-line entries: the box's own list need not measure thousands of them (making the box editable
    // builds that list at once).
    if (auto* vista = qobject_cast<QListView*>(caja->view())) vista->setUniformItemSizes(true);
    if (!caja->isEditable()) {
        const int actual = caja->currentIndex();
        caja->setEditable(true);
        caja->setInsertPolicy(QComboBox::NoInsert);
        caja->setCurrentIndex(actual);
    }
    // Parented to the list: a next list of the box takes its filter and completer with it, and a list
    // shown again keeps the ones it has.
    auto* filtro = lista->findChild<FiltroDeEntradas*>(QString(), Qt::FindDirectChildrenOnly);
    if (!filtro) {
        filtro = new FiltroDeEntradas(lista);
        auto* nuevo = new QCompleter(filtro, lista);
        nuevo->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        nuevo->setCaseSensitivity(Qt::CaseInsensitive);
        if (auto* vista = qobject_cast<QListView*>(nuevo->popup())) vista->setUniformItemSizes(true);
    }
    filtro->poner_patron(QString());
    auto* completar = lista->findChild<QCompleter*>(QString(), Qt::FindDirectChildrenOnly);
    completar->setModel(filtro);  // the box handed it its own model when the list was set
    caja->setCompleter(completar);
    QLineEdit* linea = caja->lineEdit();
    // Reaching the box selects the chosen entry's text, so that what is typed replaces it.
    if (!linea->findChild<CampoDeLista*>()) new CampoDeLista(caja, solo_de_la_lista);
    // Before the field asks the completer for its list (the same key press), the list is filtered.
    QObject::connect(linea, &QLineEdit::textEdited, filtro, [filtro](const QString& t) { filtro->poner_patron(t); });
}

QString ClientesDeLista::etiqueta(qsizetype i) const {
    const Fila& f = filas_[i];
    const QString nombre = f.texto(QStringLiteral("nombre"));
    // The listing is in name order (NOCASE, then id): a namesake lies in the run of rows beside this one
    // whose names are the same but for case.
    const auto homonimo = [&](qsizetype j) {
        return filas_[j].texto(QStringLiteral("nombre")) == nombre;
    };
    const auto en_la_racha = [&](qsizetype j) {
        return orden::comparar(filas_[j].texto(QStringLiteral("nombre")), nombre, orden::Colacion::NOCASE) == 0;
    };
    bool repetido = false;
    for (qsizetype j = i - 1; !repetido && j >= 0 && en_la_racha(j); --j) repetido = homonimo(j);
    for (qsizetype j = i + 1; !repetido && j < filas_.size() && en_la_racha(j); ++j) repetido = homonimo(j);
    return repetido ? QStringLiteral("%1  ·  %2").arg(nombre, f.texto(QStringLiteral("telefono"))) : nombre;
}

std::optional<int> ClientesDeLista::de_etiqueta(const QString& texto) const {
    // Worked out on first use: opening a list never looks at every client.
    if (!por_etiqueta_) {
        QHash<QString, int> por_etiqueta;
        por_etiqueta.reserve(filas_.size());
        for (int i = 0; i < filas_.size(); ++i) {
            const QString texto_i = etiqueta(i);
            const auto it = por_etiqueta.find(texto_i);
            if (it == por_etiqueta.end())
                por_etiqueta.insert(texto_i, i);
            else
                *it = -1;  // one text for two clients: only picking the entry itself chooses one
        }
        por_etiqueta_ = std::move(por_etiqueta);
    }
    const auto it = por_etiqueta_->constFind(texto);
    if (it == por_etiqueta_->constEnd() || *it < 0) return std::nullopt;
    return *it;
}

void llenar_con_clientes(QComboBox* caja, std::shared_ptr<const ClientesDeLista> clientes, const QString& primera) {
    // Parented to the box, which deletes it when a next list replaces it.
    auto* modelo = new ListaDeEntradas(caja);
    modelo->agregar(primera, QVariant());
    const Filas filas = clientes->filas();
    modelo->poner_filas(
        filas, [clientes = std::move(clientes)](const Filas&, qsizetype i) { return clientes->etiqueta(i); },
        [](const Filas&, qsizetype i) { return QVariant(static_cast<int>(i)); });
    QSignalBlocker quieto(caja);
    caja->setModel(modelo);
    filtrar_al_teclear(caja, false);
    // One-line entries: the list need not measure thousands of them to lay itself out.
    if (auto* lista = qobject_cast<QListView*>(caja->view())) lista->setUniformItemSizes(true);
    caja->setCurrentIndex(0);
}

}  // namespace listas_qt
