/*
 * Builds the player's six fonts from two images, recolouring copies of the first, and stops at the
 * first failure with its message.
 */
#include "gfx/font_set.h"

namespace qumbra {

namespace {

bool ColouredCopy(BitmapFont& font, const BitmapFont& from, Pixel16 ink) {
  if (!font.CreateCopy(from)) return false;
  // White ink needs no pass: with kInkTxnmlt, 0x7FFF, the copy is already right.
  if (ink != kFontInk) font.ReplaceColour(kFontInk, ink);
  return true;
}

}  // namespace

const char* FontSet::Make(const char* fnmFile, const char* fsmFile) {
  if (!txnm.Load(fnmFile, 6, 8)) return "txnm create error";
  if (!ColouredCopy(txnmdk, txnm, kInkTxnmdk)) return "txnmdk create error";
  if (!ColouredCopy(txnmlt, txnm, kInkTxnmlt)) return "txnmlt create error";
  if (!ColouredCopy(txnmbr, txnm, kInkTxnmbr)) return "txnmbr create error";
  if (!ColouredCopy(txnmbl, txnm, kInkTxnmbl)) return "txnmbl create error";
  txnm.ReplaceColour(kFontInk, kInkTxnm);
  if (!txsm.Load(fsmFile, 4, 6)) return "txsm create error";
  txsm.ReplaceColour(kFontInk, kInkTxsm);
  // In ASCII, '+' to '9' runs through comma, minus, point, slash and the ten digits.
  txsm.SetCharRange('+', '9');
  return nullptr;
}

}  // namespace qumbra
