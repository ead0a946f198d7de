#pragma once
// The accounts through which the program talks to the outside: the mail account, the invoicing
// provider's credentials and the card terminal. Each is one JSON record in the settings, written whole
// by its dialog, its secrets stored protected; each dialog can test the account before saving.
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/segundo_plano_qt.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>

class Database;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace integraciones_qt {

using Registro = nlohmann::ordered_json;

// Addresses and the default host are settings; these are their values when a setting is absent.
inline const QString SMTP_HOST_DEFAULT = QStringLiteral("smtp.gmail.com");
inline const QString URL_APPPASSWORDS = QStringLiteral("https://myaccount.google.com/apppasswords");
inline const QString URL_FACTURAMA_SANDBOX = QStringLiteral("https://dev.facturama.mx");
inline const QString CLAVE_SMTP_HOST_DEFAULT = QStringLiteral("smtp_host_default");
inline const QString CLAVE_URL_APPPASSWORDS = QStringLiteral("url_apppasswords");
inline const QString CLAVE_URL_FACTURAMA_SITIO = QStringLiteral("url_facturama_sandbox_sitio");
constexpr int PUERTO_DEFAULT = 587;

inline const QList<QPair<QString, QString>> PROVEEDORES_TERMINAL = {
    {QStringLiteral("mercadopago"), QStringLiteral("Mercado Pago Point")},
    {QStringLiteral("stripe"), QStringLiteral("Stripe Terminal")}};

// The five steps to get an app password; the third names the page (without its scheme).
QStringList PASOS_GMAIL(const QString& url_apppasswords = URL_APPPASSWORDS);

// The stored record of `clave`; empty or unreadable text gives an empty record. Each named secret that is
// not empty is unprotected; one that is protected but cannot be unprotected here is left empty, so it is
// never shown, tried or saved again as if it were the secret, and `ilegible` (when given) becomes true.
Registro _leer_config(Database& db, const QString& clave, std::initializer_list<const char*> campos_cifrados,
                      bool* ilegible = nullptr);
// The dialog's line for a secret that could not be read: type it again.
QString aviso_secreto_ilegible();

// The menu openers of the mail, invoicing and terminal settings windows.
void registrar(pantallas_qt::Registro& registro);

}  // namespace integraciones_qt

// The frame of the three dialogs: header, body, the test button and "Guardar"/"Cancelar". Tests and
// saves go through the subclass's hooks; a test runs off the GUI thread, and meanwhile no button,
// Escape or the close box acts.
class DialogoBaseIntegracion : public QDialog {
    Q_OBJECT
public:
    bool guardado() const { return guardado_; }
    bool ocupado() const;
    // The record built from the fields, secrets in clear.
    virtual integraciones_qt::Registro config_actual() const = 0;

    void reject() override;

protected:
    DialogoBaseIntegracion(QWidget* padre, const QString& titulo, const QString& emoji, int ancho_minimo);
    void closeEvent(QCloseEvent* evento) override;

    QLabel* etiqueta(const QString& texto, bool ayuda = false) const;
    // "Probar conexión" (when asked), "Guardar", "Cancelar", aligned right.
    QLayout* botonera(bool con_prueba = true);

    virtual void _probar() = 0;
    virtual void _guardar() = 0;
    virtual bool _validar(const integraciones_qt::Registro& config) = 0;
    // Validates, protects the named secrets (nothing is stored when one cannot be protected), stores the
    // record under `clave` and closes accepted.
    void guardar_como(Database& db, const QString& clave, std::initializer_list<const char*> secretos);

    // Runs `trabajo` on a worker with every button off and `aviso` in the status line; `listo` gets the
    // result on the GUI thread, with the status line as it was before.
    template <typename T>
    void en_segundo_plano(const QString& aviso, std::function<T()> trabajo, std::function<void(T)> listo) {
        if (!empezar(aviso)) return;
        trabajo_->lanzar<T>(std::move(trabajo), [this, listo = std::move(listo)](T r) {
            terminar();
            proteger([&] { listo(std::move(r)); });
        });
    }

    QVBoxLayout* cuerpo = nullptr;
    QLabel* lbl_estado = nullptr;
    QList<QPushButton*> botones;

private:
    bool empezar(const QString& aviso);
    void terminar();
    void proteger(const std::function<void()>& f);

    TrabajoEnSegundoPlano* trabajo_ = nullptr;
    QString estado_previo_;
    bool guardado_ = false;
};

class DialogoCorreo : public DialogoBaseIntegracion {
    Q_OBJECT
public:
    DialogoCorreo(QWidget* padre, Database& db);
    integraciones_qt::Registro config_actual() const override;

    struct Ui {
        QLineEdit* host = nullptr;
        QSpinBox* puerto = nullptr;
        QLineEdit* usuario = nullptr;
        QLineEdit* contrasena = nullptr;
        QLineEdit* remitente = nullptr;
        QCheckBox* usar_tls = nullptr;
        QPushButton* probar = nullptr;
        QPushButton* guardar = nullptr;
        QPushButton* abrir_pagina = nullptr;
    } ui;

protected:
    void _probar() override;
    void _guardar() override;
    bool _validar(const integraciones_qt::Registro& config) override;

private:
    Database& db_;
};

class DialogoFacturacion : public DialogoBaseIntegracion {
    Q_OBJECT
public:
    DialogoFacturacion(QWidget* padre, Database& db);
    integraciones_qt::Registro config_actual() const override;

    struct Ui {
        QLineEdit* usuario = nullptr;
        QLineEdit* contrasena = nullptr;
        QCheckBox* sandbox = nullptr;
        QPushButton* abrir_sitio = nullptr;
        QPushButton* probar = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

protected:
    void _probar() override;
    void _guardar() override;
    bool _validar(const integraciones_qt::Registro& config) override;

private:
    Database& db_;
};

class DialogoTerminal : public DialogoBaseIntegracion {
    Q_OBJECT
public:
    DialogoTerminal(QWidget* padre, Database& db);
    integraciones_qt::Registro config_actual() const override;
    bool es_stripe() const;
    // The chosen provider's credential, trimmed; empty after its error box when missing.
    QString _credencial();
    void _buscar_terminales();
    QString estado() const;

    struct Ui {
        QComboBox* proveedor = nullptr;
        QGroupBox* grupo_mp = nullptr;
        QLineEdit* mp_access_token = nullptr;
        QLineEdit* mp_terminal_id = nullptr;
        QLineEdit* mp_store_id = nullptr;
        QLineEdit* mp_pos_id = nullptr;
        QGroupBox* grupo_stripe = nullptr;
        QLineEdit* stripe_secret_key = nullptr;
        QLineEdit* stripe_location_id = nullptr;
        QLineEdit* stripe_reader_id = nullptr;
        QPushButton* probar = nullptr;
        QPushButton* buscar = nullptr;
        QPushButton* guardar = nullptr;
    } ui;

protected:
    void _probar() override;
    void _guardar() override;
    bool _validar(const integraciones_qt::Registro& config) override;

private:
    void mostrar_grupo();

    Database& db_;
};
