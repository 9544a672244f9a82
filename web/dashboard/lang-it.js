"use strict";
// Interface texts in Italian, keyed by the English text. A plural entry is keyed
// by the singular and the plural joined by "|".
var QV_DICT = window.QV_DICT || {};
QV_DICT.it = {
};
