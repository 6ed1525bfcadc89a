/*
 * Declares PumpMessage, which takes nothing and returns nothing.
 */
#pragma once
void PumpMessage();
