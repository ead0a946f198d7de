#pragma once
// The date filter row shared by the balance screen and the book and log screens: "Filtrar por fecha",
// "Desde:", "Hasta:" and "Ver todo". Changing a date turns the filter on; every change re-reads once.
#include <QDate>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QPushButton;
class QWidget;

class FiltroDeFechas : public QObject {
    Q_OBJECT
public:
    // `releer` runs once after every change of the filter (tick, untick, a date, "Ver todo").
    FiltroDeFechas(QWidget* padre, const QDate& desde, const QDate& hasta, bool encendido, std::function<void()> releer);

    // Adds the check box, both labelled date editors and "Ver todo" to the row, in that order.
    void poner_en(QHBoxLayout* fila);

    // (nothing, nothing) when the filter is off; else both days as "yyyy-MM-dd".
    std::pair<std::optional<QString>, std::optional<QString>> rango() const;
    bool encendido() const;
    // "Todo el historial" when off, else "Del %s al %s".
    QString periodo_texto() const;

    void encender();  // a date moved: on when off (the tick re-reads), else re-read
    void ver_todo();  // off, and re-read

    QCheckBox* filtrar = nullptr;
    QDateEdit* desde = nullptr;
    QDateEdit* hasta = nullptr;
    QPushButton* boton_ver_todo = nullptr;

private:
    QWidget* padre_;
    std::function<void()> releer_;
};
