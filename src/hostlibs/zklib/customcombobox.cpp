/*
 * Hands the parent to QComboBox; value texts are left to derived classes.
 */
#include "zklib/customcombobox.h"

TzkCustomComboBox::TzkCustomComboBox(QWidget *parent) : QComboBox(parent) {}
