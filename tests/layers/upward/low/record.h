/*
 * Defines an empty type that other headers can hold by value.
 */
#pragma once

struct Record
{
};
