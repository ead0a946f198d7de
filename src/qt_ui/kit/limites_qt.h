#pragma once
// A field stops where the store would refuse the text: what is typed or pasted past the limit is dropped.
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace limites_qt {
void limitar(QLineEdit* campo, int maximo);
void limitar(QComboBox* editable, int maximo);
void limitar(QPlainTextEdit* campo, int maximo);
}  // namespace limites_qt
