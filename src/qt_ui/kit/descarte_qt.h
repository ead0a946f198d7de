#pragma once
// What a form knows about its own changes: it takes a picture of every input when it first shows, and
// on Esc, the close box or "Cancelar" asks before throwing away what differs from that picture.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace descarte_qt {
inline const QString TITULO = QStringLiteral("Descartar cambios");
inline const QString PREGUNTA = QStringLiteral("¿Descartar los cambios?");
}  // namespace descarte_qt

class VigiaDeCambios : public QObject {
    Q_OBJECT
public:
    // Watches `formulario` (also its parent); the picture is taken at the form's first showing, once
    // it has been filled. `fuera_de_los_campos` gives what the form holds outside its inputs (the rows
    // of a list being edited), compared the same way.
    explicit VigiaDeCambios(QDialog* formulario, std::function<QString()> fuera_de_los_campos = {});

    // What a form's reject() asks: yes when it may close (no watcher, nothing changed, or the person
    // agreed to discard).
    static bool deja_cerrar(QDialog* formulario);
    // An input whose text is no part of what the form saves (a search box).
    static void sin_contar(QWidget* campo);

    // Yes when an input, or what the form holds outside them, differs from the picture.
    bool tocado() const;
    // What the form holds now counts as untouched.
    void olvidar();
    // Yes when the form may close: nothing changed, or the person agreed to discard (default No).
    bool dejar_cerrar();

    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    struct Valor {
        QPointer<QWidget> campo;
        QString texto;
        bool operator==(const Valor& otro) const { return campo == otro.campo && texto == otro.texto; }
    };
    QList<Valor> foto() const;

    QDialog* formulario_;
    std::function<QString()> fuera_;
    QList<Valor> foto_;
    QString fuera_foto_;
    bool tomada_ = false;
};
